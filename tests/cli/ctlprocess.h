#pragma once
// Running rof2ctl as a process, the way a script or the udev service runs it.
#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace rof2::test {

struct CtlRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
    QString Out() const { return QString::fromUtf8(out); }
    QString Err() const { return QString::fromUtf8(err); }
    // stdout as one JSON object; null when it is not one.
    QJsonDocument Json(QJsonParseError* error = nullptr) const {
        return QJsonDocument::fromJson(out, error);
    }
    QString Describe() const {
        return QStringLiteral("exit %1\n--- stdout ---\n%2\n--- stderr ---\n%3")
            .arg(exitCode)
            .arg(Out(), Err());
    }
};

// The environment of a run: nothing of the tester's own data folder, service code or
// installation settings leaks in.
inline QProcessEnvironment CtlEnvironment(const QString& home, const QString& installIni) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.remove(QStringLiteral("ROF2_DATA_DIR"));
    env.remove(QStringLiteral("ROF2_SERVICE_CODE"));
    env.insert(QStringLiteral("ROF2_INSTALL_CONFIG"), installIni);
    return env;
}

inline void StartCtl(QProcess& p, const QStringList& args, const QProcessEnvironment& env) {
    p.setProgram(QStringLiteral(ROF2CTL_BIN));
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.start();
}

inline CtlRun RunCtl(const QStringList& args, const QProcessEnvironment& env,
                     int timeoutMs = 60000) {
    QProcess p;
    StartCtl(p, args, env);
    CtlRun r;
    if (!p.waitForStarted(10000))
        return r;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    r.status = p.exitStatus();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace rof2::test
