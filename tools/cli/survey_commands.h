#pragma once

namespace velt::cli {

struct Request;

// velt-cli survey list | protocol NAME -o FILE.xlsx|.pdf: the surveys the
// archive holds, and a survey's protocol, judged by its workplaces' worst
// points, with the lab's fields and the rule.
int RunSurveyCommand(const Request &request);

}  // namespace velt::cli
