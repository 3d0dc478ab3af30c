// A GL driver of the session's, "swrast_dri.so" in the folder LIBGL_DRIVERS_PATH names,
// where Mesa's loader looks for the software renderer's driver.
#include "SessionCode.h"

namespace {

const SessionCode::MarkOnLoad loaded("gl");

} // namespace
