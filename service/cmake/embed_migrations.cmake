# Writes a C++ source holding every migration file as (name, text), in file-name order.
string(REPLACE "|" ";" files "${FILES}")
set(body "")
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME)
  file(READ "${f}" text)
  # A raw string with a delimiter no SQL file uses.
  string(APPEND body "    {\"${name}\", R\"wbsql(${text})wbsql\"},\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from service/migrations; do not edit.\n#include \"storage/migrations.h\"\n\nnamespace wb::storage {\nconst std::vector<MigrationFile>& embeddedMigrations() {\n  static const std::vector<MigrationFile> files = {\n${body}  };\n  return files;\n}\n}  // namespace wb::storage\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
