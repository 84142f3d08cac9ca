#pragma once

// One executable runs the test classes of the program's core that need no QApplication; each
// returns the QTest::qExec result.
int runCommandLineTests(int argc, char** argv);
int runSingleInstanceTests(int argc, char** argv);

// The single-instance tests start this executable again as a second program:
//   tst_shellcore --instance-child second|hold FOLDER KEY
// "second" prints "already running" (plus " acknowledged" when the running instance answered)
// or "first instance", and exits 0 exactly when it found another instance running.
// "hold" prints "first instance", then stays running and prints "activation requested" each
// time a later start asks for it.
inline constexpr const char* kInstanceChildOption = "--instance-child";
int runInstanceChild(int argc, char** argv);
