/*
 * Holds every user setting in two arrays indexed by key: numbers for the integer, boolean, colour,
 * window-state and tenths kinds, and texts for strings. Both start from the table's defaults.
 * load() and save() walk the table's rows in order and pick the file call by each row's kind.
 * Every change, from load() or a setter, goes through store() or storeText(), which emit changed()
 * only when the held value really differs. clamp() keeps numbers in each row's range, and
 * fitToScreens() brings stored window bounds onto the screens present.
 */
#include "settings/settings.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace rof2 {

// Only the path is fixed here; nothing is read from the file until load().
Settings::Settings(const QString& dataFolder, QObject* parent)
    : QObject(parent), file_(QDir(dataFolder).filePath(QString::fromLatin1(kFileName))) {
    // Both arrays are filled for every row, so a string key holds a number of 0 and a non-string
    // key an empty text.
    for (const KeyInfo& k : kSettingTable) {
        numbers_[index(k.key)] = k.defaultValue;
        texts_[index(k.key)] = defaultText(k.key);
    }
}

std::span<const Settings::KeyInfo, Settings::kKeyCount> Settings::keys() {
    return kSettingTable;
}

const Settings::KeyInfo& Settings::info(Key key) {
    return SettingOf(key);
}

QString Settings::defaultText(Key key) {
    switch (key) {
    case Key::ReportHeader1:
        return QStringLiteral("Карта температурного режима");
    case Key::ReportHeader2:
        return QStringLiteral("склада напольного хранения N-ского КХП");
    default:
        return {};
    }
}

// Examples: Boolean 7 gives 1; Clr1 at -1 gives its default 255; State 5 gives normal (0);
// TxTimeout 5000 gives its maximum 1000.
int Settings::clamp(Key key, int value) {
    const KeyInfo& k = info(key);
    switch (k.kind) {
    case Kind::Boolean:
        return value != 0 ? 1 : 0;
    case Kind::Colour:
        // Anything outside 24 bits is no colour at all.
        return value >= 0 && value <= kMaxColour ? value : k.defaultValue;
    case Kind::WindowState:
        // An unknown state opens the window normally rather than guessing.
        return value >= k.minimum && value <= k.maximum ? value : kStateNormal;
    case Kind::Integer:
    case Kind::Tenths:
        return std::clamp(value, k.minimum, k.maximum);
    case Kind::String:
        break;
    }
    return value;
}

// The result of file_.load() is not checked. Each key's fallback is the value already held, so a
// missing key or section keeps it: defaults on the first load, and the current value on any later
// load.
void Settings::load() {
    file_.load();
    for (const KeyInfo& k : kSettingTable) {
        const QString section = QString::fromLatin1(k.section);
        const QString name = QString::fromLatin1(k.name);
        const int i = index(k.key);
        if (k.kind == Kind::String) {
            storeText(k.key, file_.readString(section, name, texts_[i]));
        } else if (k.kind == Kind::Boolean) {
            store(k.key, file_.readBool(section, name, numbers_[i] != 0) ? 1 : 0);
        } else if (k.kind == Kind::Tenths) {
            // The empty fallback makes a missing key parse to nullopt, which keeps the held value
            // like any malformed text.
            const std::optional<int> read = parseTenths(file_.readString(section, name, {}));
            store(k.key, clamp(k.key, read.value_or(numbers_[i])));
        } else {
            store(k.key, clamp(k.key, file_.readInteger(section, name, numbers_[i])));
        }
    }
}

bool Settings::save() {
    for (const KeyInfo& k : kSettingTable) {
        const QString section = QString::fromLatin1(k.section);
        const QString name = QString::fromLatin1(k.name);
        const int i = index(k.key);
        switch (k.kind) {
        case Kind::String:
            file_.writeString(section, name, texts_[i]);
            break;
        case Kind::Boolean:
            file_.writeBool(section, name, numbers_[i] != 0);
            break;
        case Kind::WindowState:
            // The window is restored before its state is saved, so minimised is never stored.
            file_.writeInteger(section, name,
                               numbers_[i] == kStateMinimised ? kStateNormal : numbers_[i]);
            break;
        case Kind::Integer:
        case Kind::Colour:
            file_.writeInteger(section, name, numbers_[i]);
            break;
        case Kind::Tenths:
            file_.writeString(section, name, tenthsText(numbers_[i]));
            break;
        }
    }
    // Every key was written into file_ above; only this call touches the disk, and its result is
    // save()'s.
    return file_.save();
}

int Settings::integer(Key key) const {
    return numbers_[index(key)];
}

void Settings::setInteger(Key key, int value) {
    store(key, clamp(key, value));
}

bool Settings::boolean(Key key) const {
    return numbers_[index(key)] != 0;
}

void Settings::setBoolean(Key key, bool value) {
    store(key, value ? 1 : 0);
}

QString Settings::text(Key key) const {
    return texts_[index(key)];
}

void Settings::setText(Key key, const QString& value) {
    storeText(key, value);
}

// For example, WatchRate holding 5 tenths reads as 0.5.
double Settings::real(Key key) const {
    return numbers_[index(key)] / 10.0;
}

// NaN or infinity leaves the value unchanged and emits nothing. Example: 0.54 gives 5.4 tenths,
// rounded to 5; setInteger then clamps it, to 1..100 for WatchRate.
void Settings::setReal(Key key, double value) {
    if (!std::isfinite(value))
        return;
    // Through 64 bits: a huge value is clamped, not wrapped.
    const double tenths = std::clamp(std::round(value * 10.0), double(INT_MIN), double(INT_MAX));
    setInteger(key, static_cast<int>(tenths));
}

// Examples: -5 gives "-0.5", 120 gives "12.0", and 0 gives "0.0".
QString Settings::tenthsText(int tenths) {
    const qint64 t = tenths; // -INT_MIN does not fit in an int
    const qint64 magnitude = t < 0 ? -t : t;
    return (t < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 10) +
           QLatin1Char('.') + QString::number(magnitude % 10);
}

// Example: " 1,25 " becomes "1.25", 12.5 tenths, rounded away from zero to 13. Text such as ".5"
// or "1e3" fails the pattern. At most 8 integer digits keep ten times the value within an int.
std::optional<int> Settings::parseTenths(const QString& text) {
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    // Plain decimal digits only: no exponent, no hex, no "inf".
    static const QRegularExpression kNumber(QStringLiteral("^[-+]?[0-9]{1,8}(\\.[0-9]*)?$"));
    if (!kNumber.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<int>(std::llround(v * 10.0));
}

// Returning on an equal value means a load that finds the same values emits no changed().
void Settings::store(Key key, int value) {
    int& held = numbers_[index(key)];
    if (held == value)
        return;
    held = value;
    emit changed(key);
}

void Settings::storeText(Key key, const QString& value) {
    QString& held = texts_[index(key)];
    if (held == value)
        return;
    held = value;
    emit changed(key);
}

// Example: one screen (0,0,1920,1080) with stored 5000, 100, 100000, 600. The centre x of 55000 is
// on no screen, and no screen overlaps the window, so the first screen is used. The width drops to
// 1920, then left = max(min(5000, 0), 0) = 0. The result is (0,100,1920,600).
QRect Settings::fitToScreens(int left, int top, int width, int height,
                             const QList<QRect>& screens) {
    width = std::max(width, kMinWidth);
    height = std::max(height, kMinHeight);
    if (screens.isEmpty()) {
        return QRect(left, top, width, height);
    }
    // In 64 bits: stored values may be anything an int holds.
    const qint64 centreX = qint64(left) + width / 2;
    const qint64 centreY = qint64(top) + height / 2;
    const QRect* chosen = nullptr;
    for (const QRect& screen : screens) {
        if (centreX >= screen.left() && centreX <= screen.right() && centreY >= screen.top() &&
            centreY <= screen.bottom()) {
            chosen = &screen;
            break;
        }
    }
    if (!chosen) {
        qint64 most = 0;
        for (const QRect& screen : screens) {
            const qint64 w = std::min<qint64>(qint64(left) + width, qint64(screen.right()) + 1) -
                             std::max<qint64>(left, screen.left());
            const qint64 h = std::min<qint64>(qint64(top) + height, qint64(screen.bottom()) + 1) -
                             std::max<qint64>(top, screen.top());
            if (w > 0 && h > 0 && w * h > most) {
                most = w * h;
                chosen = &screen;
            }
        }
    }
    const QRect& area = chosen ? *chosen : screens.front();
    // On a screen narrower than the minimum, the width stays 780, and the left clamp below then
    // puts the window's left edge at the screen's left.
    width = std::min(width, std::max(kMinWidth, area.width()));
    height = std::min(height, std::max(kMinHeight, area.height()));
    // Where the window is wider than the screen, its left edge stays on it (the title bar
    // and the menu can be reached).
    left = std::max(std::min(left, area.left() + area.width() - width), area.left());
    top = std::max(std::min(top, area.top() + area.height() - height), area.top());
    return QRect(left, top, width, height);
}

// Each value goes through clamp, so a width below 780 is raised. Each one that changes emits its
// own changed(), in the order Left, Top, Width, Height.
void Settings::setNormalBounds(int left, int top, int width, int height) {
    setInteger(Key::Left, left);
    setInteger(Key::Top, top);
    setInteger(Key::Width, width);
    setInteger(Key::Height, height);
}

} // namespace rof2
