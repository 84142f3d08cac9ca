#pragma once
// A painted progress bar: minimum, maximum, progress, a solid or gradient fill,
// an optional percentage text. Serves the battery indicator and the import's
// progress window.
#include <QColor>
#include <QWidget>

namespace rof2 {

class TCnGauge : public QWidget {
    Q_OBJECT
public:
    explicit TCnGauge(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    void SetProgress(int v);
    void AddProgress(int delta) { SetProgress(progress_ + delta); }

    // Solid when `to` is invalid, else a gradient from `from` (left) to `to` (right).
    void SetFill(const QColor& from, const QColor& to = QColor());
    QColor ForeColor() const { return from_; }
    void SetShowText(bool on);
    void SetFramed(bool on);

signals:
    void Resized();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
    QColor from_ = Qt::blue;
    QColor to_;
    bool showText_ = false;
    bool framed_ = false;
};

} // namespace rof2
