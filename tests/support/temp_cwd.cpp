/*
 * Switches the whole process's working directory, so objects alive together must be destroyed in
 * reverse order.
 */
#include "support/temp_cwd.h"

namespace kstest {

TempCwd::TempCwd() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(path()); }

TempCwd::~TempCwd()
{
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
}

} // namespace kstest
