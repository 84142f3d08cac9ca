#pragma once
// The one table of the user settings: for every value its section and key in ROF2.ini, its
// kind, its default and its range. Every layer takes a setting's default and limits from
// here, so a value never has a second copy that could drift from the file's.
#include <array>
#include <climits>
#include <cstddef>

namespace rof2 {

// In the order in which the keys are read and written; names as in the file.
enum class SettingKey {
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
    // The self-heating watch, in a section of its own: the window in days, the least rate
    // of rise in °C per day and the least rise over the window in °C.
    WatchDays,
    WatchRate,
    WatchRise,
};
inline constexpr int kSettingCount = 31;

// Tenths: a number with one decimal, held as a whole number of tenths (so every value
// compares exactly) and written to the file as a decimal text, "0.5".
enum class SettingKind { Integer, Boolean, Colour, String, WindowState, Tenths };

struct SettingInfo {
    SettingKey key;
    const char* section;
    const char* name;
    SettingKind kind;
    int defaultValue; // integers, booleans (0/1), colours, tenths; strings have defaultText()
    int minimum;      // values outside [minimum, maximum] are brought into it
    int maximum;
};

// The window can never be smaller than this; stored sizes below it are raised.
inline constexpr int kWindowMinWidth = 780;
inline constexpr int kWindowMinHeight = 506;
// The largest colour, R + 256·G + 65536·B.
inline constexpr int kMaxColour = 0xFFFFFF;
// The colour range rows 1 (hottest) to 7 (coldest) are Clr1 ... Clr7.
inline constexpr int kColourRanges = 7;

namespace table {
using enum SettingKey;
using enum SettingKind;
inline constexpr int kNoMin = INT_MIN;
inline constexpr int kNoMax = INT_MAX;

// Window design bounds: position 274, 240; the design size is the minimum size.
inline constexpr std::array<SettingInfo, kSettingCount> kRows{{
    {Top, "Window", "Top", Integer, 240, kNoMin, kNoMax},
    {Left, "Window", "Left", Integer, 274, kNoMin, kNoMax},
    {Height, "Window", "Height", Integer, kWindowMinHeight, kWindowMinHeight, kNoMax},
    {Width, "Window", "Width", Integer, kWindowMinWidth, kWindowMinWidth, kNoMax},
    {State, "Window", "State", WindowState, 0, 0, 2},
    // Milliseconds the link's pipes wait for a request to go out and for a reply to come.
    {TxTimeout, "Connection", "TxTimeout", Integer, 100, 2, 1000},
    {RcTimeout, "Connection", "RcTimeout", Integer, 4000, 2, 10000},
    {Clr1, "Colors", "Clr1", Colour, 255, 0, kMaxColour},
    {Clr2, "Colors", "Clr2", Colour, 2468860, 0, kMaxColour},
    {Clr3, "Colors", "Clr3", Colour, 65535, 0, kMaxColour},
    {Clr4, "Colors", "Clr4", Colour, 259525, 0, kMaxColour},
    {Clr5, "Colors", "Clr5", Colour, 65280, 0, kMaxColour},
    {Clr6, "Colors", "Clr6", Colour, 9239810, 0, kMaxColour},
    {Clr7, "Colors", "Clr7", Colour, 16765440, 0, kMaxColour},
    {tSetpoint, "Options", "tSetpoint", Integer, 35, 0, 70},
    {MaxRecords, "Options", "MaxRecords", Integer, 5110, 1022, 20440},
    // The grid has level columns 1 to 24 only.
    {MaxTCnt, "Options", "MaxTCnt", Integer, 3, 0, 24},
    {Decs, "Options", "Decs", Integer, 1, 0, 2},
    {TimeRdDelay, "Options", "TimeRdDelay", Integer, 500, 1, 1000},
    {AutoSynchr, "Options", "AutoSynchr", Boolean, 1, 0, 1},
    {AutoRead, "Options", "AutoRead", Boolean, 1, 0, 1},
    {ExcColsDis, "Options", "ExcColsDis", Boolean, 0, 0, 1},
    {ExportAsText, "Options", "ExportAsText", Boolean, 0, 0, 1},
    {HintsEn, "Options", "HintsEn", Boolean, 1, 0, 1},
    {ReportHeader1, "Options", "ReportHeader1", String, 0, 0, 0},
    {ReportHeader2, "Options", "ReportHeader2", String, 0, 0, 0},
    {PaperOrient, "Options", "PaperOrient", Integer, 2, -1, 2},
    {HintHidePause, "Options", "HintHidePause", Integer, 6000, kNoMin, kNoMax},
    {WatchDays, "SelfHeating", "WatchDays", Integer, 3, 1, 30},
    {WatchRate, "SelfHeating", "WatchRate", Tenths, 5, 1, 100},
    {WatchRise, "SelfHeating", "WatchRise", Tenths, 10, 0, 200},
}};

constexpr bool InKeyOrder() {
    for (int i = 0; i < kSettingCount; ++i) {
        if (static_cast<int>(kRows[static_cast<std::size_t>(i)].key) != i)
            return false;
    }
    return true;
}
static_assert(InKeyOrder(), "the settings table must follow the order of SettingKey");
} // namespace table

inline constexpr const std::array<SettingInfo, kSettingCount>& kSettingTable = table::kRows;

// The row of a setting.
constexpr const SettingInfo& SettingOf(SettingKey key) {
    return kSettingTable[static_cast<std::size_t>(key)];
}
constexpr int SettingDefault(SettingKey key) {
    return SettingOf(key).defaultValue;
}
constexpr int SettingMinimum(SettingKey key) {
    return SettingOf(key).minimum;
}
constexpr int SettingMaximum(SettingKey key) {
    return SettingOf(key).maximum;
}
// Clr1 ... Clr7 for colour range row 1 ... 7.
constexpr SettingKey ColourKey(int row) {
    return static_cast<SettingKey>(static_cast<int>(SettingKey::Clr1) + row - 1);
}

} // namespace rof2
