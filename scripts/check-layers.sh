#!/usr/bin/env bash
# Keeps the layers of src/ honest: a folder includes only folders below it, and only src/os
# includes the system's headers for processes, files, folders, signals, the heap and sockets.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each folder's level; a folder may include its own files and those of lower levels only.
declare -A level=(
    [os]=0 [net]=1 [media]=1 [app]=2 [service_client]=3 [site]=3 [parsing_service]=4 [download]=4
    [autotask]=5 [update]=5 [playback]=6 [skin]=6 [ui]=7 [startup]=8
)
# Headers of the system for processes, files, folders, signals, the heap, sockets and networks,
# and Windows' own.
system='sys/(stat|wait|syscall|eventfd|file|types|socket|select|statvfs|prctl)\.h|malloc\.h|unistd\.h|fcntl\.h|spawn\.h|dirent\.h|pwd\.h|poll\.h|signal\.h|csignal|iconv\.h|netdb\.h|arpa/inet\.h|netinet/[a-z_0-9]+\.h|pthread\.h|[Ww]insock2\.h|[Ww]s2tcpip\.h|[Ww]indows\.h|[a-z]+api\.h'

status=0
for folder in src/*/; do
    name=$(basename "$folder")
    if [[ -z ${level[$name]+set} ]]; then
        echo "check-layers: src/$name has no level; add it to ${0##*/}" >&2
        status=1
    fi
done

while IFS=: read -r file line target; do
    from=${file#src/}
    from=${from%%/*}
    [[ $from == "$target" ]] && continue
    if [[ -z ${level[$target]+set} ]]; then
        continue  # not a folder of src/ (a generated header, a library of its own)
    fi
    if [[ -z ${level[$from]+set} ]] || ((level[$target] >= level[$from])); then
        echo "$file:$line: src/$from includes src/$target, which is not below it" >&2
        status=1
    fi
done < <(grep -rnoE '^#include "[a-z_]+/' src --include='*.cpp' --include='*.h' |
    sed -E 's|:#include "([a-z_]+)/$|:\1|')

if found=$(grep -rnE "^#include <($system)>" src --include='*.cpp' --include='*.h' |
    grep -v '^src/os/'); then
    printf '%s\n' "$found" | sed 's/$/: a system header outside src\/os/' >&2
    status=1
fi

if found=$(grep -rnE '^#include <Q' src --include='*.cpp' --include='*.h' |
    grep -vE '^src/(ui|skin|startup)/'); then
    printf '%s\n' "$found" | sed 's/$/: Qt in the core/' >&2
    status=1
fi

((status == 0)) && echo "layers: no upward include, system headers only in src/os"
exit "$status"
