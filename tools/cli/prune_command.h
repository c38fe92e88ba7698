#pragma once

namespace velt::cli {

struct Request;

// velt-cli archive prune --before DATE [--yes]: the central archive's months
// before the date, or the station's own runs its server holds (retention.h),
// said first and removed once confirmed.
int RunPrune(const Request &request);

}  // namespace velt::cli
