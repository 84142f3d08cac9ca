/*
 * Builds the options tab. Each control first gets its range, starting value and hint, then is
 * placed in a grid with the colour table on the left, the fields, switches and self-heating group
 * beside it, and the report settings below. Only at the end of the constructor is each control
 * tied to its setting key through a Bind helper. The colour table and the setpoint and decimals
 * fields start from the OptionModel passed in, and every check box also reports its clicks through
 * checkBoxClicked.
 */
#include "views/optionstab.h"

#include "views/hinttext.h"
#include "views/settingcontrols.h"

#include "models/optionmodel.h"
#include "settings/settings.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace rof2 {
namespace {

using K = Settings::Key;

} // namespace

OptionsTab::OptionsTab(OptionModel& options, QWidget* parent) : QWidget(parent), options_(options) {
    setObjectName(QStringLiteral("tsOptionsContent"));
    lblColors = new QLabel(QStringLiteral("Таблица цветов"), this);
    sgColors = new ColorTable(options_, this);
    SetHint(sgColors, QStringLiteral("Двойной \"клик\" - редактировать цвет.\r\n"
                                     "Правая кнопка - вернуть цвета к  изначальным."));

    // The setpoint field takes its range from OptionModel's setpoint limits and starts at the
    // model's current setpoint.
    seTmax = new ArrowSpinBox(OptionModel::kSetpointMin, OptionModel::kSetpointMax, 1, this);
    seTmax->setObjectName(QStringLiteral("seTmax"));
    seTmax->setValue(options_.Setpoint());
    SetHint(seTmax, QStringLiteral("Максимально допустимая температура"));
    seDecimals = new ArrowSpinBox(OptionModel::kDecimalsMin, OptionModel::kDecimalsMax, 1, this);
    seDecimals->setObjectName(QStringLiteral("seDecimals"));
    seDecimals->setValue(options_.Decimals());
    SetHint(seDecimals,
            QStringLiteral("Количество цифр после десятичной точки в отображении температур"));
    // The record limit takes its range and starting value from the settings table entry for
    // MaxRecords, not from the model.
    const Settings::KeyInfo& maxRec = Settings::info(K::MaxRecords);
    seMaxRecords = new ArrowSpinBox(maxRec.minimum, maxRec.maximum, 511, this);
    seMaxRecords->setObjectName(QStringLiteral("seMaxRecords"));
    seMaxRecords->setValue(maxRec.defaultValue);
    // This is the only one of the three fields locked from the start.
    seMaxRecords->SetLocked(true);
    SetHint(seMaxRecords,
            QStringLiteral("Максимальное количество записей, хранимых в базе данных.\r\n"
                           "Уменьшение значения повышает быстродействие программы."));
    for (ArrowSpinBox* s : {seTmax, seDecimals, seMaxRecords})
        s->setFixedWidth(64);

    // check builds a named check box with a caption and a starting state, gives it a hint only
    // when the text is not empty, and routes its clicks to checkBoxClicked.
    auto check = [this](const char* name, const QString& caption, bool on, const QString& hint) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        if (!hint.isEmpty())
            SetHint(c, hint);
        connect(c, &QCheckBox::clicked, this, &OptionsTab::checkBoxClicked);
        return c;
    };
    cbAutoRead = check("cbAutoRead", QStringLiteral("Автоматическое считывание данных"), true,
                       QStringLiteral("Автоматическое считывание замеров температуры из РОФ-2 при "
                                      "подключении."));
    cbAutoSync = check("cbAutoSync", QStringLiteral("Автоматическая синхронизация времени"), true,
                       QStringLiteral("Автоматическая синхронизация времени РОФ-2 с компьютером "
                                      "при подключении."));
    chkExcColsDis = check("chkExcColsDis", QStringLiteral("Не показывать лишние столбцы"), false,
                          QStringLiteral("Не показывать лишние столбцы на экране и в отчете.\r\n"
                                         "Значительно снижает быстродействие программы."));
    chkAsText = check("chkAsText", QStringLiteral("Экспорт в виде текста"), false,
                      QStringLiteral("Экспорт вместе с символами превышения температуры\r\n"
                                     "и отсутствия датчиков."));
    // An empty hint text here means CBHints gets no hint at all.
    CBHints = check("CBHints", QStringLiteral("Подсказки"), true, QString());

    leHeader1 = new HeaderEdit(this);
    leHeader1->setObjectName(QStringLiteral("leHeader1"));
    // The starting text is the setting's default header text from the settings table.
    leHeader1->setText(Settings::defaultText(K::ReportHeader1));
    SetHint(leHeader1, QStringLiteral("Первая строка заголовка отчета"));
    leHeader2 = new HeaderEdit(this);
    leHeader2->setObjectName(QStringLiteral("leHeader2"));
    leHeader2->setText(Settings::defaultText(K::ReportHeader2));
    SetHint(leHeader2, QStringLiteral("Вторая строка заголовка отчета"));

    rgOrient = new RadioGroup(QStringLiteral("Ориентация бумаги"),
                              {QStringLiteral("горизонтальная"), QStringLiteral("вертикальная"),
                               QStringLiteral("автоматическая")},
                              3, this);
    rgOrient->setObjectName(QStringLiteral("rgOrient"));
    // Index 2, the automatic orientation, is the starting choice.
    rgOrient->SetItemIndex(2);
    SetHint(rgOrient, QStringLiteral("Выбор ориентации листа бумаги отчета"));

    grWatch = new QGroupBox(QStringLiteral("Самосогревание"), this);
    grWatch->setObjectName(QStringLiteral("grWatch"));
    seWatchDays = new QSpinBox(grWatch);
    seWatchDays->setObjectName(QStringLiteral("seWatchDays"));
    // The day window takes its range from the settings table's limits for WatchDays.
    seWatchDays->setRange(SettingMinimum(K::WatchDays), SettingMaximum(K::WatchDays));
    SetHint(seWatchDays, QStringLiteral("За сколько последних суток записей\r\n"
                                        "оценивается рост температуры"));
    seWatchRate = new QDoubleSpinBox(grWatch);
    seWatchRate->setObjectName(QStringLiteral("seWatchRate"));
    SetHint(seWatchRate, QStringLiteral("Наименьшая скорость роста температуры,\r\n"
                                        "с которой датчик считается греющимся"));
    seWatchRise = new QDoubleSpinBox(grWatch);
    seWatchRise->setObjectName(QStringLiteral("seWatchRise"));
    SetHint(seWatchRise, QStringLiteral("Наименьший подъём температуры за окно,\r\n"
                                        "с которым датчик считается греющимся"));
    // The list type is spelled out because the elements are of different types (QSpinBox and
    // QDoubleSpinBox), which a braced list alone cannot deduce.
    for (QAbstractSpinBox* s :
         std::initializer_list<QAbstractSpinBox*>{seWatchDays, seWatchRate, seWatchRise})
        s->setFixedWidth(64);
    // The group's own grid has one label and field per row: window, rate, rise.
    auto* watch = new QGridLayout(grWatch);
    watch->addWidget(new QLabel(QStringLiteral("Окно, сут."), grWatch), 0, 0);
    watch->addWidget(seWatchDays, 0, 1);
    watch->addWidget(new QLabel(QStringLiteral("Порог, °C/сут."), grWatch), 1, 0);
    watch->addWidget(seWatchRate, 1, 1);
    watch->addWidget(new QLabel(QStringLiteral("Подъём не менее, °C"), grWatch), 2, 0);
    watch->addWidget(seWatchRise, 2, 1);

    // Layout: the colour table on the left, the fields and switches beside it, the
    // report settings below.
    auto* lay = new QGridLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setHorizontalSpacing(16);
    auto* colours = new QVBoxLayout;
    colours->addWidget(lblColors);
    colours->addWidget(sgColors);
    colours->addStretch(1);
    // The colour column spans both rows of the tab's grid.
    lay->addLayout(colours, 0, 0, 2, 1);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(new QLabel(QStringLiteral("Допустимая t, °С"), this), 0, 0);
    fields->addWidget(seTmax, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Знаков после запятой"), this), 1, 0);
    fields->addWidget(seDecimals, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Макс. к-во записей"), this), 2, 0);
    fields->addWidget(seMaxRecords, 2, 1);
    // The self-heating group sits in column 3 across 8 rows, and the stretch of column 2 keeps it
    // apart from the fields on the right.
    fields->addWidget(grWatch, 0, 3, 8, 1, Qt::AlignTop);
    fields->setColumnStretch(2, 1);
    // The check boxes take rows 3 to 7 below the three number fields, each spanning columns 0 to
    // 2, alongside the group's 8 rows.
    int row = 3;
    for (QCheckBox* c : {cbAutoRead, cbAutoSync, chkExcColsDis, chkAsText, CBHints})
        fields->addWidget(c, row++, 0, 1, 3);
    lay->addLayout(fields, 0, 1);

    auto* report = new QGridLayout;
    report->addWidget(new QLabel(QStringLiteral("Заголовок отчета 1"), this), 0, 0);
    report->addWidget(leHeader1, 1, 0);
    report->addWidget(new QLabel(QStringLiteral("Заголовок отчета 2"), this), 2, 0);
    report->addWidget(leHeader2, 3, 0);
    report->addWidget(rgOrient, 4, 0);
    // The report block goes in row 1 of column 1, under the fields.
    lay->addLayout(report, 1, 1);
    lay->setColumnStretch(1, 1);
    // Row 2 holds nothing and takes the extra height, which keeps both blocks at the top.
    lay->setRowStretch(2, 1);

    // The fields clamp into the same limits as the settings; the setpoint and the
    // decimals reach the records view through the OptionModel's signals.
    Settings& s = options_.settings();
    // The bindings come after every control exists and has its starting value.
    BindSpinBox(seTmax, s, K::tSetpoint);
    BindSpinBox(seMaxRecords, s, K::MaxRecords);
    BindSpinBox(seDecimals, s, K::Decs);
    BindCheckBox(cbAutoSync, s, K::AutoSynchr);
    BindCheckBox(cbAutoRead, s, K::AutoRead);
    BindCheckBox(chkExcColsDis, s, K::ExcColsDis);
    BindCheckBox(chkAsText, s, K::ExportAsText);
    BindCheckBox(CBHints, s, K::HintsEn);
    BindHeaderEdit(leHeader1, s, K::ReportHeader1);
    BindHeaderEdit(leHeader2, s, K::ReportHeader2);
    BindRadioGroup(rgOrient, s, K::PaperOrient);
    BindSpinBox(seWatchDays, s, K::WatchDays);
    // The rate and rise fields use the tenths binding, unlike the whole-number fields above.
    BindTenthsSpinBox(seWatchRate, s, K::WatchRate);
    BindTenthsSpinBox(seWatchRise, s, K::WatchRise);
}

} // namespace rof2
