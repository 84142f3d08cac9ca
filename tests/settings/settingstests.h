#pragma once

// One executable runs the test classes of the settings library; each returns the
// QTest::qExec result.
int runIniFileTests(int argc, char** argv);
int runSettingsTests(int argc, char** argv);
int runInstallSettingsTests(int argc, char** argv);
