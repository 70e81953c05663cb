#pragma once
// The test support's own access to the PostgreSQL server of the run (making,
// copying and dropping databases); tests use CreateScratch and the templates.

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace tavotest {

// Runs `step` on a connection to the server's maintenance database (the main
// thread keeps one for the whole process); answers what `step` answers.
// `step` reports its own error text; a failed connection sets `error`.
bool WithAdminConnection(const std::function<bool(QSqlDatabase&, QString*)>& step, QString* error);

}  // namespace tavotest
