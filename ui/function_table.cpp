#include "ui/function_table.h"

#include <algorithm>
#include <string_view>

#include "ui/bound_names.h"
#include "ui/field_functions.h"
#include "ui/menu_actions.h"
#include "ui/validators.h"

namespace qv::ui {

#define QV_FUNCTION_ENTRY(name, slot) {#name, name},
const screenkit::function_entry function_table[bound_function_count + 1] = {
    QV_BOUND_FUNCTIONS(QV_FUNCTION_ENTRY){nullptr, nullptr}};
#undef QV_FUNCTION_ENTRY

namespace {
// The reader's lookup relies on nothing but the names; the order is the list's promise.
#define QV_NAME_OF(name, slot) std::string_view(#name),
constexpr std::string_view names[] = {QV_BOUND_FUNCTIONS(QV_NAME_OF)};
#undef QV_NAME_OF
static_assert(std::size(names) == bound_function_count);
static_assert(std::is_sorted(std::begin(names), std::end(names)) &&
              std::adjacent_find(std::begin(names), std::end(names)) == std::end(names));
}  // namespace

}  // namespace qv::ui
