#include "desktop/zandrel.h"

void Zandrel::OnParentWindowResize(int, int) {}

bool Zandrel::OnMessage(int, int, int, const void*) { return false; }

bool Zandrel::ConstrainEditorResize(int&, int&) const { return true; }

void Zandrel::OnIdle() {}

void Zandrel::InitEditor() {}
