// Lets a target exist before its folder has sources.
