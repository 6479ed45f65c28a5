# cmake -DOUTPUT=<file> -DINPUTS=<a;b;...> -P join.cmake: writes the inputs
# one after the other into OUTPUT.
file(WRITE ${OUTPUT} "")
foreach(input IN LISTS INPUTS)
    file(READ ${input} text)
    file(APPEND ${OUTPUT} "${text}")
endforeach()
