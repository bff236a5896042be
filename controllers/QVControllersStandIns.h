// Stand-ins for functions another part of the application provides; removed when that part
// is present.
#pragma once
