#include "launcher/MLWebViewMng.h"

// Seam: the panel's builder and its opening are filled in by the panel's own
// change; until then the launcher has no web page panel.
MLWebViewMng* MLWebViewMng::Build(engine::Object*) { return nullptr; }
void MLWebViewMng::Open(const std::string&, const std::string&, const std::string&) {}
void MLOpenSettings::Open() {}
