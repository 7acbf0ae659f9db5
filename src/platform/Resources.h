#pragma once

#include "base/String.h"

#include <QByteArray>

namespace quorvalen {

// The program's built-in resources (language file, skins, lists, smileys, pictures, sounds), compiled in
// with the Qt resource system and found by type name and numeric id at ":/<type>/<id>" (for example
// ":/PNG/5002"). Safe from any thread.

/// The resource's bytes; false when it is missing or empty (out is then empty).
bool resourceData(const String& type, int id, QByteArray& out);

/// Size in bytes; -1 when missing or empty.
int resourceSize(const String& type, int id);

/// Copies min(size, *length) bytes into buffer and stores that count in *length: 0. -1 when buffer or
/// length is null or the resource is missing or empty.
int copyResource(const String& type, int id, void* buffer, int* length);

/// The resource's bytes as a byte string (one unit per byte, sign-extended); "" when missing or empty.
String loadResourceText(const String& type, int id);

/// Writes the resource's bytes unchanged to path, replacing the file whole: 0; -1 when the resource is
/// missing or empty (no file is made), -2 when the file cannot be created, -3 when writing it fails.
int saveResourceToFile(int id, const String& path, const String& type);

}  // namespace quorvalen
