// The viewer's way in: an object file through the loader, a mesh file of any
// format the asset library reads through the importer.
#pragma once

// Like LoadObject: 0 when Object holds the file's object, otherwise one line
// has been printed to the console and Object is empty. A mesh file is
// converted with the default options, its report on standard error.
int OpenObjectFile(const char* filename);
