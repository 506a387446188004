// The FrameRecord's layout as the Windows entry thunk and abort trampoline (frame_win64.S) use
// it. Plain macros, so that the assembly can include this; entry.h holds the struct to them.
#pragma once

#define OUTLINE2D_SAVE_AREA_OFFSET 16
#define OUTLINE2D_FRAME_RECORD_SIZE 176
