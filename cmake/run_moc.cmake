# One moc step of cmake/moc_steps.cmake: cmake -DMOC=… -DPARAMS=… -DSOURCE=…
# -DOUTPUT=… -P run_moc.cmake
#
# As AUTOMOC decides at build time, moc runs only when the file declares a
# class for it (Q_OBJECT, Q_GADGET, Q_NAMESPACE); otherwise the output is an
# empty file. Either way OUTPUT.d names what OUTPUT was made from.
foreach(_var MOC PARAMS SOURCE OUTPUT)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "run_moc.cmake needs -D${_var}=…")
  endif()
endforeach()

file(STRINGS "${SOURCE}" _classes REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
if(NOT _classes)
  file(WRITE "${OUTPUT}" "")
  file(WRITE "${OUTPUT}.d" "${OUTPUT}: ${SOURCE}\n")
  return()
endif()

# moc reads the same headers again for each file and frees its buffers as it
# goes: with glibc's defaults about half of its time was the kernel's,
# mapping and unmapping that memory. With the allocator keeping it, moc takes
# two thirds of the time (the same output).
set(ENV{GLIBC_TUNABLES}
  "glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=67108864")
execute_process(
  COMMAND "${MOC}" "@${PARAMS}" --no-notes
          --output-dep-file --dep-file-path "${OUTPUT}.d" --dep-file-rule-name "${OUTPUT}"
          -o "${OUTPUT}" "${SOURCE}"
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "moc failed on ${SOURCE}")
endif()
