# Test files left out of the Windows build: what they test is a POSIX mechanism (fork, signals,
# /proc, rlimits, FIFOs, inotify), or they start the real wget and ffmpeg, which have no Windows
# build here yet. The Windows counterparts of these behaviours get tests of their own.
set(FERRODOT_LINUX_ONLY_TESTS
    # fork, signals, prctl, /proc, process groups
    os/process_test.cpp
    # file modes and owners, children killed or cut off by a file size limit halfway through a write
    os/atomic_file_test.cpp
    # children killed with signals when the program ends
    download/guarded_children_test.cpp
    # the real wget and ffmpeg, signals to their process
    download/download_worker_test.cpp
    # the real wget and ffmpeg in every test
    download/join_command_test.cpp
    download/worker_extras_test.cpp
    parsing_service/end_to_end_test.cpp
    # the service program ended with SIGTERM
    parsing_service/service_program_test.cpp
    # inotify watches the install folder; components are fetched by a wget child
    update/component_updater_test.cpp
)

# Test files that start the Qt program: left out of a build without it.
set(FERRODOT_QT_PROGRAM_TESTS
    autotask/unattended_run_test.cpp
    parsing_service/builtin_list_run_test.cpp
    parsing_service/builtin_service_run_test.cpp
)
