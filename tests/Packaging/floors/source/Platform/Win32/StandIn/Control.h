// the stand-in's controls, for tests
