#include "settings/run_settings.h"

#include "notices/notice_addresses.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "recognition/access_token.h"
#include "recognition/file_intake.h"
#include "recognition/local_service.h"
#include "recognition/ocr_service.h"
#include "shell/record_export.h"

namespace settings {
namespace {

RunSettings& the_run() {
  static RunSettings run{{}, compiled_settings(), std::nullopt};
  return run;
}

void put_in_effect() {
  const ProgramSettings values = settings_in_effect();
  recognition::use_ocr_service({values.ocr_base_url, values.api_key, values.secret_key});
  notices::use_notice_page_address(values.notice_url);
  recognition::downscale_large_pictures(values.downscale_large_pictures);
}

// The old service's token is dropped at once; the new one is kept only if no
// later change began meanwhile. The token is asked of the service chosen now:
// on a busy machine the work may start only after a later change.
void renew_access_token() {
  const recognition::TokenGeneration generation = recognition::forget_access_token();
  const recognition::OcrServiceAccess service = recognition::ocr_service();
  platform::run_in_background(
      [generation, service] {
        recognition::ensure_local_service();
        recognition::keep_access_token(recognition::request_access_token(service).token,
                                       generation);
      },
      [] {});
}

}  // namespace

const RunSettings& run_settings() { return the_run(); }

void start_run(RunSettings run) {
  the_run() = std::move(run);
  put_in_effect();
}

void change_chosen_settings(const ProgramSettings& chosen) {
  const recognition::OcrServiceAccess before = recognition::ocr_service();
  the_run().chosen = chosen;
  put_in_effect();
  if (recognition::ocr_service() != before) renew_access_token();
}

std::string export_folder_in_effect() {
  const std::string& chosen = the_run().chosen.export_folder;
  if (!chosen.empty() && platform::is_folder(chosen) && platform::folder_is_writable(chosen))
    return chosen;
  return shell::export_folder();
}

ProgramSettings settings_in_effect() {
  ProgramSettings values = the_run().chosen;
  if (the_run().service_override) values.ocr_base_url = *the_run().service_override;
  return values;
}

}  // namespace settings
