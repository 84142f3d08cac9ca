#pragma once
// The dialog service of the tests: every box and question is recorded instead of shown,
// questions get the answer the test set, beeps are counted.
#include "views/dialogservice.h"

#include <QStringList>

#include <vector>

namespace rof2::test {

struct Box {
    QString caption;
    QString text;
    DialogService::Icon icon;
    QString details; // the reason shown under the text, if any
};

struct Asked {
    QString caption;
    QString text;
    bool exclamation; // asked with Confirm, before a step that deletes data
};

class FakeDialogs : public DialogService {
public:
    void Message(const QString& caption, const QString& text, Icon icon) override {
        boxes.push_back({caption, text, icon, QString()});
    }
    void MessageWithDetails(const QString& caption, const QString& text, const QString& details,
                            Icon icon) override {
        boxes.push_back({caption, text, icon, details});
    }
    bool Question(const QString& caption, const QString& text) override {
        asked.push_back({caption, text, false});
        return answer;
    }
    bool Confirm(const QString& caption, const QString& text) override {
        asked.push_back({caption, text, true});
        return answer;
    }
    void Beep() override { ++beeps; }

    // The boxes as "caption|text", in the order shown.
    QStringList Messages() const {
        QStringList out;
        for (const Box& b : boxes)
            out << b.caption + QLatin1Char('|') + b.text;
        return out;
    }
    // The questions as "caption|text", in the order asked (Confirm among them).
    QStringList Questions() const {
        QStringList out;
        for (const Asked& a : asked)
            out << a.caption + QLatin1Char('|') + a.text;
        return out;
    }

    std::vector<Box> boxes;
    std::vector<Asked> asked;
    bool answer = true;
    int beeps = 0;
};

} // namespace rof2::test
