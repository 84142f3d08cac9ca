#pragma once
// What a PDF says, read back with the poppler tools (poppler-utils) as a reader of the
// file would: its text laid out as on the page, its page count and page sizes, and
// where each word stands.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtTest>

#include <vector>

namespace rof2::test {

inline QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the whole file, or of one page (1-based), as pdftotext -layout puts it; or,
// with `layout` false, in the order it was drawn, each word apart (the layout puts words
// on a grid of characters and may close the blank before a narrow "!").
inline QString PdfText(const QString& path, int page = 0, bool layout = true) {
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    args << (layout ? QStringLiteral("-layout") : QStringLiteral("-raw"));
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    return RunTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
}

struct PdfInfo {
    int pages = 0;
    double width = 0, height = 0; // points, of the first page
    bool Landscape() const { return width > height; }
};

inline PdfInfo ReadPdfInfo(const QString& path) {
    PdfInfo info;
    const QString out = RunTool(QStringLiteral("pdfinfo"), {path});
    const auto pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption)
                           .match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+)"),
                                         QRegularExpression::MultilineOption)
                          .match(out);
    if (size.hasMatch()) {
        info.width = size.captured(1).toDouble();
        info.height = size.captured(2).toDouble();
    }
    return info;
}

struct PdfWord {
    int page = 0;
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the top left
};

// Every word with its box (pdftotext -bbox).
inline std::vector<PdfWord> PdfWords(const QString& path) {
    std::vector<PdfWord> words;
    QXmlStreamReader xml(
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            PdfWord w;
            w.page = page;
            const auto a = xml.attributes();
            w.xMin = a.value(QLatin1String("xMin")).toDouble();
            w.yMin = a.value(QLatin1String("yMin")).toDouble();
            w.xMax = a.value(QLatin1String("xMax")).toDouble();
            w.yMax = a.value(QLatin1String("yMax")).toDouble();
            w.text = xml.readElementText();
            words.push_back(w);
        }
    }
    return words;
}

} // namespace rof2::test
