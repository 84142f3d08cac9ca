#include "models/recordset.h"

#include "database/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <bitset>

namespace rof2 {
namespace {

int Digits(const QString& s, int from, int count, bool& ok) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c - u'0');
    }
    return v;
}

double Temperature(const QVariant& v) {
    return v.isNull() ? kNoValue : v.toDouble();
}

// The canonical number a list text stands for, or -1 when no PodvN is written so.
int PodvFromText(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 0 && QString::number(n) == text ? n : -1;
}

} // namespace

bool ParseStoredDateTime(const QString& text, int32_t& day, int32_t& seconds) {
    if (text.size() < 19)
        return false;
    bool ok = true;
    const int y = Digits(text, 0, 4, ok), mo = Digits(text, 5, 2, ok), d = Digits(text, 8, 2, ok);
    const int h = Digits(text, 11, 2, ok), mi = Digits(text, 14, 2, ok),
              s = Digits(text, 17, 2, ok);
    const QDate date(y, mo, d);
    if (!ok || !date.isValid() || h > 23 || mi > 59 || s > 59)
        return false;
    day = static_cast<int32_t>(date.toJulianDay());
    seconds = h * 3600 + mi * 60 + s;
    return true;
}

// --- SuspensionIndex ---

bool SuspensionIndex::Load(const QSqlDatabase& db, QString* error) {
    Clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT Nomer, SensCnt, Comment FROM Podvs"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    while (q.next())
        Set(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString());
    return true;
}

void SuspensionIndex::Set(int nomer, int sensCnt, const QString& comment) {
    if (nomer < 0 || nomer > kMaxNomer)
        return;
    sensCnt_[nomer] = static_cast<int16_t>(std::clamp(sensCnt, 0, kMaxLevels));
    comments_[nomer] = comment;
}

void SuspensionIndex::Clear() {
    sensCnt_.fill(0);
    for (QString& c : comments_)
        c.clear();
}

int SuspensionIndex::MaxSensCnt() const {
    return *std::max_element(sensCnt_.begin(), sensCnt_.end());
}

std::vector<int> SuspensionIndex::Numbers() const {
    std::vector<int> n;
    for (int i = 0; i <= kMaxNomer; ++i)
        if (sensCnt_[i] > 0)
            n.push_back(i);
    return n;
}

// --- RecordSet ---

bool RecordSet::Load(const QSqlDatabase& db, QString* error) {
    rows_.clear();
    QString cols = QStringLiteral("DateTime, RecN, PodvN, SensCnt, TDev");
    for (int i = 1; i <= kMaxLevels; ++i)
        cols += QStringLiteral(", ") + LevelFieldName(i);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM ROF2 ORDER BY DateTime, RecN").arg(cols))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    std::vector<RecordRow> rows;
    while (q.next()) {
        RecordRow r;
        // The table's CHECK keeps DateTime well formed; a row that is not is left out
        // rather than shown at a made-up time.
        if (!ParseStoredDateTime(q.value(0).toString(), r.day, r.seconds))
            continue;
        r.recN = q.value(1).toInt();
        r.podvN = static_cast<int16_t>(q.value(2).toInt());
        r.sensCnt = static_cast<int16_t>(q.value(3).toInt());
        r.tDev = Temperature(q.value(4));
        for (int i = 0; i < kMaxLevels; ++i)
            r.t[static_cast<size_t>(i)] = Temperature(q.value(5 + i));
        rows.push_back(r);
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    rows_ = std::move(rows);
    return true;
}

bool RecordSet::Passes(const RecordRow& r, const RecordFilter& f, const QDate& today) {
    bool pass = true;
    if (f.date == RecordFilter::DateToday)
        pass = r.day == today.toJulianDay();
    else if (f.date == RecordFilter::DateChosen)
        pass = DateListText(r.Date()) == f.dateText;
    if (f.podv == RecordFilter::PodvCurrent)
        pass = pass && r.podvN == f.rememberedPodv;
    else if (f.podv == RecordFilter::PodvChosen)
        pass = pass && QString::number(r.podvN) == f.podvText;
    return pass;
}

std::vector<int> RecordSet::Filter(const RecordFilter& f, const QDate& today) const {
    std::vector<int> shown;
    shown.reserve(rows_.size());
    // The same test as Passes(), with the list texts turned into numbers once.
    qint64 wantDay = -1;
    if (f.date == RecordFilter::DateToday)
        wantDay = today.isValid() ? today.toJulianDay() : -2;
    else if (f.date == RecordFilter::DateChosen) {
        const QDate d = DateFromListText(f.dateText);
        wantDay = d.isValid() ? d.toJulianDay() : -2;
    }
    int wantPodv = -1;
    if (f.podv == RecordFilter::PodvCurrent)
        wantPodv = f.rememberedPodv;
    else if (f.podv == RecordFilter::PodvChosen)
        wantPodv = PodvFromText(f.podvText);
    const bool byPodv = f.podv != RecordFilter::PodvOff;
    if (wantDay == -2 || (byPodv && wantPodv < 0))
        return shown; // nothing can pass
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RecordRow& r = rows_[i];
        if (wantDay >= 0 && r.day != wantDay)
            continue;
        if (byPodv && r.podvN != wantPodv)
            continue;
        shown.push_back(static_cast<int>(i));
    }
    return shown;
}

QStringList RecordSet::DateList() const {
    QStringList list;
    int32_t last = -1;
    for (const RecordRow& r : rows_) {
        // Rows come in date order, so a new date is one that differs from the previous row.
        if (r.day == last)
            continue;
        last = r.day;
        const QString text = DateListText(r.Date());
        if (list.isEmpty() || list.back() != text)
            list << text;
    }
    return list;
}

QStringList StoredDateList(const QSqlDatabase& db, bool* ok) {
    QStringList list;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The stored text starts with yyyy-MM-dd, so the key order is the date order.
    const bool done =
        q.exec(QStringLiteral("SELECT DISTINCT substr(DateTime, 1, 10) FROM ROF2 ORDER BY 1"));
    while (done && q.next()) {
        const QDate d = QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            list << DateListText(d);
    }
    if (ok)
        *ok = done;
    return list;
}

int RecordSet::MaxSensCntOfShown(const RecordSet& set, const std::vector<int>& shown,
                                 const SuspensionIndex& podvs) {
    std::bitset<SuspensionIndex::kMaxNomer + 1> seen;
    int best = 0;
    for (int i : shown) {
        const int n = set.Row(i).podvN;
        if (n < 0 || n > SuspensionIndex::kMaxNomer || seen.test(static_cast<size_t>(n)))
            continue;
        seen.set(static_cast<size_t>(n));
        best = std::max(best, podvs.Registered(n));
    }
    return best;
}

} // namespace rof2
