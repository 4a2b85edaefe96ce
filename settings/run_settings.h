#pragma once

// The settings of this run: where they are saved, what the clerk chose, and
// the service address the command line fixed for the run. Only the UI thread
// reads or changes them.

#include <optional>
#include <string>

#include "settings/program_settings.h"

namespace settings {

struct RunSettings {
  std::string path;                             // the settings file
  ProgramSettings chosen;                       // the file's values over the defaults
  std::optional<std::string> service_override;  // --service, wins for this run
};

const RunSettings& run_settings();

// Starts the run with these settings: the OCR service and the notice page
// use them from now on. Called once, before the start-up requests.
void start_run(RunSettings run);

// What the clerk chose in the settings window, in effect at once. When the
// service or its credentials changed, the token is dropped and a new one is
// fetched in the background for the next recognition; a service on this
// machine that does not answer is started first.
void change_chosen_settings(const ProgramSettings& chosen);

// The values the program uses now: the chosen ones with the command line's
// address over them.
ProgramSettings settings_in_effect();

// Where exports go now: the chosen folder while it is there to be written
// to, else the default place (a removed stick must not stop an export; the
// clerk is told where the file went).
std::string export_folder_in_effect();

}  // namespace settings
