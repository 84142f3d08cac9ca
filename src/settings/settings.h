#pragma once

#include "settings/inifile.h"
#include "settings/settingstable.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <span>

namespace rof2 {

// The user settings file ROF2.ini: the keys of the settings table in the sections Window,
// Connection, Colors and Options, and the watch's own section SelfHeating, with their values. While
// the program runs this object is the only holder of every value: the controls write the user's
// changes here at once, and the controls and the readers of a value follow changed(). The main
// window loads the file once at start-up and saves it once at exit. Values are plain: colours are R
// + 256·G + 65536·B integers. The file lives in the data folder (the program's own folder is not
// writable on Linux).
class Settings : public QObject {
    Q_OBJECT
public:
    // The keys, their kinds and their rows live in the one table (settingstable.h).
    using Key = SettingKey;
    using Kind = SettingKind;
    using KeyInfo = SettingInfo;
    static constexpr int kKeyCount = kSettingCount;

    static constexpr int kMinWidth = kWindowMinWidth;
    static constexpr int kMinHeight = kWindowMinHeight;
    // Window states as stored.
    static constexpr int kStateNormal = 0;
    static constexpr int kStateMinimised = 1;
    static constexpr int kStateMaximised = 2;

    static constexpr const char* kFileName = "ROF2.ini";

    // dataFolder holds ROF2.ini. All values start at their defaults.
    explicit Settings(const QString& dataFolder, QObject* parent = nullptr);

    static std::span<const KeyInfo, kKeyCount> keys();
    static const KeyInfo& info(Key key);
    static QString defaultText(Key key);

    QString filePath() const { return file_.path(); }
    // The file lies in the machine-wide data folder: its group may write it too.
    void setSharedWithGroup(bool shared) { file_.setSharedWithGroup(shared); }

    // Reads the file. Never fails: a missing file, section or key, or a malformed value,
    // leaves the default; values out of range are brought into it.
    void load();
    // Writes every key of the table, keeping every other section, key and comment of the file as
    // read. A minimised state is written as normal (State is 0 or 2). On failure errorText() is
    // "Unable to write to <path>" for the user's error box.
    bool save();
    const QString& errorText() const { return file_.errorString(); }
    const QString& systemError() const { return file_.systemError(); }

    // Integer, colour and window-state keys, and tenths as a number of tenths. Setting
    // clamps as loading does.
    int integer(Key key) const;
    void setInteger(Key key, int value);
    bool boolean(Key key) const;
    void setBoolean(Key key, bool value);
    QString text(Key key) const;
    void setText(Key key, const QString& value);
    // Tenths keys as numbers: 0.5 for 5 tenths; setting rounds to the nearest tenth.
    double real(Key key) const;
    void setReal(Key key, double value);

    // A tenths value as the file holds it ("0.5", "12.0") and back. Reading takes a point
    // or a comma; anything else is no number (nullopt).
    static QString tenthsText(int tenths);
    static std::optional<int> parseTenths(const QString& text);

    // The remembered normal-state bounds (Left, Top, Width, Height), which the window
    // refreshes whenever its size changes in the normal state.
    void setNormalBounds(int left, int top, int width, int height);

    // The value a key takes when value is read or set for it.
    static int clamp(Key key, int value);

    // The window's stored bounds brought within the screens present, given as the available
    // area of each: the window goes to the screen its centre lies on (else the one it covers
    // most, else the first), no larger than that screen but never below the minimum size, and
    // moved so that as much of it as fits lies on the screen, its top left corner first.
    // A stored size such as 100000 would otherwise make a window of gigabytes.
    static QRect fitToScreens(int left, int top, int width, int height,
                              const QList<QRect>& screens);

signals:
    // A value now differs from what it was, whether load() or a setter changed it.
    void changed(rof2::SettingKey key);

private:
    void store(Key key, int value);
    void storeText(Key key, const QString& value);

    static int index(Key key) { return static_cast<int>(key); }

    IniFile file_;
    std::array<int, kKeyCount> numbers_{};
    std::array<QString, kKeyCount> texts_;
};

} // namespace rof2

// Carried by Settings::changed, also through queued connections and signal spies.
Q_DECLARE_METATYPE(rof2::SettingKey)
