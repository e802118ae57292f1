// Lets a target exist before its folder has sources, or with all its code in archives.
