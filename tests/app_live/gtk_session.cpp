// One private X server and GTK for every test of this program.
#include "tests/support/gtk_session.h"

namespace {
const auto* const gSession = ::testing::AddGlobalTestEnvironment(new GtkSession);
}
