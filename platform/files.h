#pragma once

// Files, folders, the clock and handing a document to the desktop. Paths are
// the file system's own bytes (UTF-8 on Linux), never GBK.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// The file's logical size in bytes, or nullopt when it cannot be had.
std::optional<std::uint64_t> file_size(const std::string& path);

// Whether the path names a folder (or a link to one).
bool is_folder(const std::string& path);

// The paths of the entries directly inside `folder` that are not folders
// (files, and links to files), in no particular order; nullopt when the
// folder cannot be read.
std::optional<std::vector<std::string>> files_in_folder(const std::string& folder);

// Writes all of `bytes` to `path`, or nothing: the bytes go to a temporary
// file in the same folder, which is then renamed over the target. A failed
// write leaves an earlier file of that name untouched. The file gets the mode
// any new file gets (0666 less the umask); the umask itself is not changed.
bool write_file_replacing(const std::string& path, std::string_view bytes);

// The folder that holds the running program file, without a trailing slash.
std::string run_directory();

// Whether this process may create files in the folder.
bool folder_is_writable(const std::string& folder);

struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalDateTime local_now();

// Opens the document with the desktop's default handler and returns at once.
// On a machine without one nothing happens and nothing is reported.
void open_with_default_handler(const std::string& path_or_url);

// Starts `program` with `arguments` in the background, its standard streams
// on /dev/null; the process id, or nullopt when it could not be started.
std::optional<int> start_program(const std::string& program,
                                 const std::vector<std::string>& arguments);
// What a program started below writes to its standard output and error,
// kept in a pipe until it is read. The pipe is closed with this object.
class ProgramOutput {
 public:
  explicit ProgramOutput(int read_end);
  ~ProgramOutput();
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;
  // What has come since the last call; never waits. The program blocks once
  // the pipe is full, so whoever starts it reads this regularly.
  std::string read_available();

 private:
  int read_end_;
};

struct StartedProgram {
  int process_id = 0;
  std::unique_ptr<ProgramOutput> output;
};

// As start_program, with the program's standard output and error in a pipe
// that this process reads; nullopt when it could not be started.
std::optional<StartedProgram> start_program_with_output(const std::string& program,
                                                        const std::vector<std::string>& arguments);
// This process's id, for a program started above that should end with it.
int current_process_id();
// Whether a program started above has ended (it is reaped then).
bool program_has_ended(int process_id);
// Asks a program started above to end, kills it when it has not ended within
// `grace_ms`, and reaps it.
void stop_program(int process_id, int grace_ms = 1000);

// Sleeps the calling thread.
void sleep_milliseconds(int milliseconds);

}  // namespace platform
