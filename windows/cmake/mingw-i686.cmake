# SPDX-License-Identifier: BSD-2-Clause
# Cross-compiling for Windows (i686) with Debian's mingw-w64 (posix thread
# model, for std::mutex and std::call_once).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TXW2_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TXW2_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TXW2_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TXW2_MINGW_PREFIX}-windres)
set(TXW2_WIDL ${TXW2_MINGW_PREFIX}-widl)
set(CMAKE_FIND_ROOT_PATH /usr/${TXW2_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
