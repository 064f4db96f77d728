// the stand-in's declarations, for Win32.h
