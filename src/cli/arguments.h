#pragma once
// The arguments of one command, taken out option by option; whatever is left
// at the end was not understood and makes the command refuse to run.
#include <QString>
#include <QStringList>

#include <optional>

namespace rof2::cli {

class Arguments {
public:
    explicit Arguments(QStringList args) : args_(std::move(args)) {}

    // Takes out `--name`; true when it was there (also more than once).
    bool TakeFlag(const QString& name);
    // Takes out `--name VALUE` or `--name=VALUE`. Nothing when absent; a present
    // option without a value sets Error().
    std::optional<QString> TakeValue(const QString& name);
    // Takes out the first argument that is not an option.
    std::optional<QString> TakePositional();

    bool Empty() const { return args_.isEmpty(); }
    const QStringList& Left() const { return args_; }
    // Why the arguments cannot be used (empty: nothing wrong so far).
    const QString& Error() const { return error_; }
    void SetError(const QString& error) {
        if (error_.isEmpty())
            error_ = error;
    }
    // Sets Error() for the first argument left over; true when none is left.
    bool CheckNothingLeft();

private:
    QStringList args_;
    QString error_;
};

// The value of --suspension: a number as the records carry them (1 ... 256). Nothing when
// it is no such number; BadSuspensionText says why.
std::optional<int> ParseSuspension(const QString& text);
QString BadSuspensionText(const QString& text);

} // namespace rof2::cli
