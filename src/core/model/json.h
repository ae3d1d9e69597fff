#pragma once

#include <nlohmann/json.hpp>

#include "core/model/group.h"
#include "core/model/host.h"

// The records' JSON form: empty optional keys are left out and the three secrets never appear.
namespace corvane::model {

void to_json(nlohmann::json& out, const Group& group);
void to_json(nlohmann::json& out, const Host& host);

}  // namespace corvane::model
