#pragma once
// The floor of reading the product list: the list's own SELECT read into
// plain structs (each text its own QString) and put in the list's order
// (newest updated_at first), as the plainest code would do it.
#include <cstddef>

namespace SQLite {
class Database;
}

namespace benchdata {

// Reads every live product that way; returns how many were read.
std::size_t readProductsIntoPlainStructs(SQLite::Database& db);

} // namespace benchdata
