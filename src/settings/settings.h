#pragma once

#include "settings/inifile.h"

#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <span>

namespace rof2 {

// The user settings file ROF2.ini: 28 keys in the sections Window, Connection, Colors and
// Options. Loaded once at start-up and saved once at exit by the main window, which applies
// the values to its controls. Values are plain: colours are R + 256·G + 65536·B integers.
// The file lives in the data folder (the program's own folder is not writable on Linux).
class Settings {
public:
    // In the order in which the keys are read and written; names as in the file.
    enum class Key {
        Top,
        Left,
        Height,
        Width,
        State,
        TxTimeout,
        RcTimeout,
        Clr1,
        Clr2,
        Clr3,
        Clr4,
        Clr5,
        Clr6,
        Clr7,
        tSetpoint,
        MaxRecords,
        MaxTCnt,
        Decs,
        TimeRdDelay,
        AutoSynchr,
        AutoRead,
        ExcColsDis,
        ExportAsText,
        HintsEn,
        ReportHeader1,
        ReportHeader2,
        PaperOrient,
        HintHidePause,
    };
    static constexpr int kKeyCount = 28;

    enum class Kind { Integer, Boolean, Colour, String, WindowState };

    struct KeyInfo {
        Key key;
        const char* section;
        const char* name;
        Kind kind;
        int defaultValue; // integers, booleans (0/1) and colours
        int minimum;      // values outside [minimum, maximum] are brought into it
        int maximum;
    };

    // The window can never be smaller than this; stored sizes below it are raised.
    static constexpr int kMinWidth = 780;
    static constexpr int kMinHeight = 506;
    // Window states as stored.
    static constexpr int kStateNormal = 0;
    static constexpr int kStateMinimised = 1;
    static constexpr int kStateMaximised = 2;

    static constexpr const char* kFileName = "ROF2.ini";

    // dataFolder holds ROF2.ini. All values start at their defaults.
    explicit Settings(const QString& dataFolder);

    static std::span<const KeyInfo, kKeyCount> keys();
    static const KeyInfo& info(Key key);
    static QString defaultText(Key key);

    QString filePath() const { return file_.path(); }

    // Reads the file. Never fails: a missing file, section or key, or a malformed value,
    // leaves the default; values out of range are brought into it.
    void load();
    // Writes all 28 keys, keeping every other section, key and comment of the file as read.
    // A minimised state is written as normal (State is 0 or 2). On failure errorText() is
    // "Unable to write to <path>" for the user's error box.
    bool save();
    const QString& errorText() const { return file_.errorString(); }
    const QString& systemError() const { return file_.systemError(); }

    // Integer, colour and window-state keys. Setting clamps as loading does.
    int integer(Key key) const;
    void setInteger(Key key, int value);
    bool boolean(Key key) const;
    void setBoolean(Key key, bool value);
    QString text(Key key) const;
    void setText(Key key, const QString& value);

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

private:
    static int index(Key key) { return static_cast<int>(key); }

    IniFile file_;
    std::array<int, kKeyCount> numbers_{};
    std::array<QString, kKeyCount> texts_;
};

} // namespace rof2
