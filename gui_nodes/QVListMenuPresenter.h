// The popup menus of the track list views and the browser shown as real menus: each
// presentation builds a QVMenu from the view's items (enabled and checked states included),
// pops it up and answers the position chosen. The owner of the command-id pool and the toolkit services (the main frame)
// binds it; unbound, the views open no menu. Main thread only.
#pragma once

#include "gui_nodes/QVListMenu.h"

class QVMenuIdPool;
class QVToolkitServices;

namespace QVListMenuPresenter {

void bind(QVMenuIdPool& pool, QVToolkitServices& toolkit);
// Only the binding of `pool`: a later window's binding stays.
void unbind(QVMenuIdPool& pool);
// The presenter the views call (TListMenuPresenter).
int present(QVDrawNode* view, QVListMenuItems& items, float x, float y);

}  // namespace QVListMenuPresenter
