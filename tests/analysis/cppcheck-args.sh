# The arguments both cppcheck runs share (cppcheck.sh over src/ and tools/, faults.sh over the
# faults it must find): cppcheck's Windows configuration, the project's additions to it, and
# the project's rules. Sourced; ROOT is the source folder.
CPPCHECK_ARGS=(--library=windows --library="$ROOT/tests/analysis/tavilo.cfg"
               --rule-file="$ROOT/tests/analysis/win32-rules.xml" --platform=win64
               --enable=warning,performance,portability --inline-suppr --quiet -j 2
               --template='{file}:{line}:{column}: {severity}: {message} [{id}]\n{code}')
