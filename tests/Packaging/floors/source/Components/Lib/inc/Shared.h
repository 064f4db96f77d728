// ours, but later on the path
