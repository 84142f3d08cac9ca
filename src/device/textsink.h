#pragma once
// Where the link writes its text: the log pane, the connection log and the
// descriptor pane of the service tab, or a plain list of lines in tests.
#include <QString>
#include <QStringList>

namespace rof2 {

class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void AppendLine(const QString& line) = 0;
    virtual void Clear() = 0;
};

class LineListSink : public TextSink {
public:
    void AppendLine(const QString& line) override { lines.append(line); }
    void Clear() override { lines.clear(); }
    QStringList lines;
};

} // namespace rof2
