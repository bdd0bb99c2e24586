// What the program does with the signals that end it, and with a reader
// that goes away.
//
// A text file that is written whole before it takes its name (see
// open_unit) exists beside its name while it is written. A run ended by
// SIGINT, SIGTERM or SIGHUP removes it, then ends by the same signal as it
// would have without the handler, so its exit status is the signal's. A
// signal that was ignored when the program started stays ignored.
#pragma once

namespace vinta::platform {

// For a program's entry, once before the run: SIGPIPE is ignored, so that a
// write to a pipe whose reader has left fails with EPIPE and is reported
// like any other failed write.
void ignore_broken_pipes();
// For a program's entry, once before the run: SIGINT, SIGTERM and SIGHUP
// remove the temporary file of the report in progress before they end the
// process.
void remove_temporary_file_on_signals();

namespace detail {

// Names the file a signal removes (nullptr: none), a path that stays
// unchanged until the next call. One file at a time in the process: when
// another is named already, this one is not and false is returned.
bool hold_temporary_file(const char* path);
// Forgets the file named by hold_temporary_file with this path.
void let_go_temporary_file(const char* path);

}  // namespace detail

}  // namespace vinta::platform
