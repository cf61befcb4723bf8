# The application icon's sizes, the one list that the install, the program
# and the tests take them from. Each has its PNG, icons/tessal-<size>.png.
set(TESSAL_ICON_SIZES 16 32 48 64 128 256)
# Compiled into the program, for desktops whose icon theme lacks ours.
set(TESSAL_BUILTIN_ICON_SIZES 16 32 48)
