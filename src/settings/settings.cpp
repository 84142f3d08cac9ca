#include "settings/settings.h"

#include <QDir>

#include <algorithm>
#include <climits>

namespace rof2 {

namespace {

using Key = Settings::Key;
using Kind = Settings::Kind;

constexpr int kNoMin = INT_MIN;
constexpr int kNoMax = INT_MAX;
constexpr int kMaxColour = 0xFFFFFF;

// Window design bounds: position 274, 240; the design size is the minimum size.
constexpr std::array<Settings::KeyInfo, Settings::kKeyCount> kKeys{{
    {Key::Top, "Window", "Top", Kind::Integer, 240, kNoMin, kNoMax},
    {Key::Left, "Window", "Left", Kind::Integer, 274, kNoMin, kNoMax},
    {Key::Height, "Window", "Height", Kind::Integer, Settings::kMinHeight, Settings::kMinHeight,
     kNoMax},
    {Key::Width, "Window", "Width", Kind::Integer, Settings::kMinWidth, Settings::kMinWidth,
     kNoMax},
    {Key::State, "Window", "State", Kind::WindowState, 0, 0, 2},
    {Key::TxTimeout, "Connection", "TxTimeout", Kind::Integer, 100, 2, 1000},
    {Key::RcTimeout, "Connection", "RcTimeout", Kind::Integer, 4000, 2, 10000},
    {Key::Clr1, "Colors", "Clr1", Kind::Colour, 255, 0, kMaxColour},
    {Key::Clr2, "Colors", "Clr2", Kind::Colour, 2468860, 0, kMaxColour},
    {Key::Clr3, "Colors", "Clr3", Kind::Colour, 65535, 0, kMaxColour},
    {Key::Clr4, "Colors", "Clr4", Kind::Colour, 259525, 0, kMaxColour},
    {Key::Clr5, "Colors", "Clr5", Kind::Colour, 65280, 0, kMaxColour},
    {Key::Clr6, "Colors", "Clr6", Kind::Colour, 9239810, 0, kMaxColour},
    {Key::Clr7, "Colors", "Clr7", Kind::Colour, 16765440, 0, kMaxColour},
    {Key::tSetpoint, "Options", "tSetpoint", Kind::Integer, 35, 0, 70},
    {Key::MaxRecords, "Options", "MaxRecords", Kind::Integer, 5110, 1022, 20440},
    // The grid has level columns 1 to 24 only.
    {Key::MaxTCnt, "Options", "MaxTCnt", Kind::Integer, 3, 0, 24},
    {Key::Decs, "Options", "Decs", Kind::Integer, 1, 0, 2},
    {Key::TimeRdDelay, "Options", "TimeRdDelay", Kind::Integer, 500, 1, 1000},
    {Key::AutoSynchr, "Options", "AutoSynchr", Kind::Boolean, 1, 0, 1},
    {Key::AutoRead, "Options", "AutoRead", Kind::Boolean, 1, 0, 1},
    {Key::ExcColsDis, "Options", "ExcColsDis", Kind::Boolean, 0, 0, 1},
    {Key::ExportAsText, "Options", "ExportAsText", Kind::Boolean, 0, 0, 1},
    {Key::HintsEn, "Options", "HintsEn", Kind::Boolean, 1, 0, 1},
    {Key::ReportHeader1, "Options", "ReportHeader1", Kind::String, 0, 0, 0},
    {Key::ReportHeader2, "Options", "ReportHeader2", Kind::String, 0, 0, 0},
    {Key::PaperOrient, "Options", "PaperOrient", Kind::Integer, 2, -1, 2},
    {Key::HintHidePause, "Options", "HintHidePause", Kind::Integer, 6000, kNoMin, kNoMax},
}};

constexpr bool keysInEnumOrder() {
    for (int i = 0; i < Settings::kKeyCount; ++i) {
        if (static_cast<int>(kKeys[i].key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(keysInEnumOrder(), "the key table must follow the order of Settings::Key");

} // namespace

Settings::Settings(const QString& dataFolder)
    : file_(QDir(dataFolder).filePath(QString::fromLatin1(kFileName))) {
    for (const KeyInfo& k : kKeys) {
        numbers_[index(k.key)] = k.defaultValue;
        texts_[index(k.key)] = defaultText(k.key);
    }
}

std::span<const Settings::KeyInfo, Settings::kKeyCount> Settings::keys() {
    return kKeys;
}

const Settings::KeyInfo& Settings::info(Key key) {
    return kKeys[index(key)];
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
        return std::clamp(value, k.minimum, k.maximum);
    case Kind::String:
        break;
    }
    return value;
}

void Settings::load() {
    file_.load();
    for (const KeyInfo& k : kKeys) {
        const QString section = QString::fromLatin1(k.section);
        const QString name = QString::fromLatin1(k.name);
        const int i = index(k.key);
        if (k.kind == Kind::String) {
            texts_[i] = file_.readString(section, name, texts_[i]);
        } else if (k.kind == Kind::Boolean) {
            numbers_[i] = file_.readBool(section, name, numbers_[i] != 0) ? 1 : 0;
        } else {
            numbers_[i] = clamp(k.key, file_.readInteger(section, name, numbers_[i]));
        }
    }
}

bool Settings::save() {
    for (const KeyInfo& k : kKeys) {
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
        }
    }
    return file_.save();
}

int Settings::integer(Key key) const {
    return numbers_[index(key)];
}

void Settings::setInteger(Key key, int value) {
    numbers_[index(key)] = clamp(key, value);
}

bool Settings::boolean(Key key) const {
    return numbers_[index(key)] != 0;
}

void Settings::setBoolean(Key key, bool value) {
    numbers_[index(key)] = value ? 1 : 0;
}

QString Settings::text(Key key) const {
    return texts_[index(key)];
}

void Settings::setText(Key key, const QString& value) {
    texts_[index(key)] = value;
}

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
    width = std::min(width, std::max(kMinWidth, area.width()));
    height = std::min(height, std::max(kMinHeight, area.height()));
    // Where the window is wider than the screen, its left edge stays on it (the title bar
    // and the menu can be reached).
    left = std::max(std::min(left, area.left() + area.width() - width), area.left());
    top = std::max(std::min(top, area.top() + area.height() - height), area.top());
    return QRect(left, top, width, height);
}

void Settings::setNormalBounds(int left, int top, int width, int height) {
    setInteger(Key::Left, left);
    setInteger(Key::Top, top);
    setInteger(Key::Width, width);
    setInteger(Key::Height, height);
}

} // namespace rof2
