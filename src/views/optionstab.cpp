#include "views/optionstab.h"

#include "views/hinttext.h"

#include "models/optionmodel.h"
#include "settings/settings.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace rof2 {
namespace {

using K = Settings::Key;

constexpr K kColourKeys[OptionModel::kRanges] = {K::Clr1, K::Clr2, K::Clr3, K::Clr4,
                                                 K::Clr5, K::Clr6, K::Clr7};

} // namespace

OptionsTab::OptionsTab(OptionModel& options, QWidget* parent) : QWidget(parent), options_(options) {
    setObjectName(QStringLiteral("tsOptionsContent"));
    lblColors = new QLabel(QStringLiteral("Таблица цветов"), this);
    sgColors = new ColorTable(options_, this);
    SetHint(sgColors, QStringLiteral("Двойной \"клик\" - редактировать цвет.\r\n"
                                     "Правая кнопка - вернуть цвета к  изначальным."));

    seTmax = new ArrowSpinBox(OptionModel::kSetpointMin, OptionModel::kSetpointMax, 1, this);
    seTmax->setObjectName(QStringLiteral("seTmax"));
    seTmax->setValue(options_.Setpoint());
    SetHint(seTmax, QStringLiteral("Максимально допустимая температура"));
    seDecimals = new ArrowSpinBox(OptionModel::kDecimalsMin, OptionModel::kDecimalsMax, 1, this);
    seDecimals->setObjectName(QStringLiteral("seDecimals"));
    seDecimals->setValue(options_.Decimals());
    SetHint(seDecimals,
            QStringLiteral("Количество цифр после десятичной точки в отображении температур"));
    const Settings::KeyInfo& maxRec = Settings::info(K::MaxRecords);
    seMaxRecords = new ArrowSpinBox(maxRec.minimum, maxRec.maximum, 511, this);
    seMaxRecords->setObjectName(QStringLiteral("seMaxRecords"));
    seMaxRecords->setValue(maxRec.defaultValue);
    seMaxRecords->SetLocked(true);
    SetHint(seMaxRecords,
            QStringLiteral("Максимальное количество записей, хранимых в базе данных.\r\n"
                           "Уменьшение значения повышает быстродействие программы."));
    for (ArrowSpinBox* s : {seTmax, seDecimals, seMaxRecords})
        s->setFixedWidth(64);
    connect(seTmax, &QSpinBox::valueChanged, &options_, &OptionModel::SetSetpoint);
    connect(seDecimals, &QSpinBox::valueChanged, &options_, &OptionModel::SetDecimals);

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
    CBHints = check("CBHints", QStringLiteral("Подсказки"), true, QString());

    leHeader1 = new HeaderEdit(this);
    leHeader1->setObjectName(QStringLiteral("leHeader1"));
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
    rgOrient->SetItemIndex(2);
    SetHint(rgOrient, QStringLiteral("Выбор ориентации листа бумаги отчета"));

    // Layout: the colour table on the left, the fields and switches beside it, the
    // report settings below.
    auto* lay = new QGridLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setHorizontalSpacing(16);
    auto* colours = new QVBoxLayout;
    colours->addWidget(lblColors);
    colours->addWidget(sgColors);
    colours->addStretch(1);
    lay->addLayout(colours, 0, 0, 2, 1);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(new QLabel(QStringLiteral("Допустимая t, °С"), this), 0, 0);
    fields->addWidget(seTmax, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Знаков после запятой"), this), 1, 0);
    fields->addWidget(seDecimals, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Макс. к-во записей"), this), 2, 0);
    fields->addWidget(seMaxRecords, 2, 1);
    fields->setColumnStretch(2, 1);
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
    lay->addLayout(report, 1, 1);
    lay->setColumnStretch(1, 1);
    lay->setRowStretch(2, 1);
}

void OptionsTab::LoadSettings(const Settings& s) {
    for (int k = 1; k <= OptionModel::kRanges; ++k)
        options_.SetColour(k, OptionModel::FromStored(s.integer(kColourKeys[k - 1])));
    // The fields clamp into their limits; a change runs the field's own reaction.
    seTmax->setValue(s.integer(K::tSetpoint));
    seMaxRecords->setValue(s.integer(K::MaxRecords));
    seDecimals->setValue(s.integer(K::Decs));
    cbAutoSync->setChecked(s.boolean(K::AutoSynchr));
    cbAutoRead->setChecked(s.boolean(K::AutoRead));
    chkExcColsDis->setChecked(s.boolean(K::ExcColsDis));
    chkAsText->setChecked(s.boolean(K::ExportAsText));
    CBHints->setChecked(s.boolean(K::HintsEn));
    // Shown whole even beyond the typing limit.
    leHeader1->LoadText(s.text(K::ReportHeader1));
    leHeader2->LoadText(s.text(K::ReportHeader2));
    rgOrient->SetItemIndex(std::clamp(s.integer(K::PaperOrient), -1, 2));
}

void OptionsTab::SaveSettings(Settings& s) const {
    for (int k = 1; k <= OptionModel::kRanges; ++k)
        s.setInteger(kColourKeys[k - 1], OptionModel::ToStored(options_.Colour(k)));
    s.setInteger(K::tSetpoint, seTmax->value());
    s.setInteger(K::MaxRecords, seMaxRecords->value());
    s.setInteger(K::Decs, seDecimals->value());
    s.setBoolean(K::AutoSynchr, cbAutoSync->isChecked());
    s.setBoolean(K::AutoRead, cbAutoRead->isChecked());
    s.setBoolean(K::ExcColsDis, chkExcColsDis->isChecked());
    s.setBoolean(K::ExportAsText, chkAsText->isChecked());
    s.setBoolean(K::HintsEn, CBHints->isChecked());
    s.setText(K::ReportHeader1, leHeader1->text());
    s.setText(K::ReportHeader2, leHeader2->text());
    s.setInteger(K::PaperOrient, rgOrient->ItemIndex());
}

} // namespace rof2
