# The browser build: the viewer linked for the page, and the folder that is
# served as it is (build-web/site/): the page, its script, kal.js, kal.wasm
# and the sample objects. Nothing is fetched at build time.
set(KAL_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(KAL_WEB_DIR ${CMAKE_SOURCE_DIR}/src/platform/web)

# The debug overlay's build is for the native tests only.
set_target_properties(kal-overlay PROPERTIES EXCLUDE_FROM_ALL ON)

set_target_properties(kal PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${KAL_SITE_DIR})
# Asyncify instruments every function it cannot prove never waits, and the
# backend's virtual calls and the exceptions' JS wrappers make it assume that
# of most. These never wait for the browser (they draw into the emulated
# VGA, write the trace and the snapshots, and open the display, which the
# web and headless backends do at once), and they are the drawing's hot path:
# left plain, a frame of the pipeline takes about half as long again.
# Whatever is added here must never reach a retrace wait or a key read.
set(KAL_WEB_NEVER_WAIT
  "-sASYNCIFY_REMOVE=['x_triangle*','x_rect_fill*','vga::*','trace_*','trace::*','host::use_display*','pc::detail::power_on*','snapshots::*','png::*','web::hand_over_picture*']")
# The browser first runs a function as quickly compiled code and its
# optimized code only from its next call on, never within a call under way;
# the spin is one long call of the viewing mode's loop. Functions called from
# one place only are inlined into it whatever their size unless told
# otherwise, which put the whole drawing inside that one call and kept it in
# the quick code for the whole spin (a frame took about 1.4 times as long).
# Left separate, the drawing's functions are called once a frame and soon
# run optimized.
set(KAL_WEB_SEPARATE_CALLS "-sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=200")
# Asyncify lets the blocking key reads and the retrace waits stay blocking
# calls in C++: they give the browser its turn and resume where they were.
# Each run of the program is a new instance (MODULARIZE), so a restart begins
# from a powered-on PC with nothing left over from the run before.
target_link_options(kal PRIVATE
  -fexceptions
  -mbulk-memory
  -msimd128
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['kal_web_retrace','kal_web_wait_key']"
  ${KAL_WEB_NEVER_WAIT}
  ${KAL_WEB_SEPARATE_CALLS}
  -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE
  -sEXPORT_NAME=createKal
  -sINVOKE_RUN=0
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH
  -sFILESYSTEM=1
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_kal_web_key']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','ENV']"
  --js-library ${KAL_WEB_DIR}/library.js)
set_property(TARGET kal APPEND PROPERTY LINK_DEPENDS ${KAL_WEB_DIR}/library.js)

file(GLOB KAL_SITE_PAGE CONFIGURE_DEPENDS ${KAL_WEB_DIR}/page/*)
file(GLOB KAL_SITE_OBJECTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/objects/*.K04)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAL_SITE_DIR}/objects
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KAL_SITE_PAGE} ${KAL_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KAL_SITE_OBJECTS} ${KAL_SITE_DIR}/objects
  DEPENDS kal ${KAL_SITE_PAGE} ${KAL_SITE_OBJECTS}
  COMMENT "Assembling the page in ${KAL_SITE_DIR}")

# The page lists the samples from here.
set(KAL_SAMPLE_NAMES "")
foreach(object ${KAL_SITE_OBJECTS})
  get_filename_component(name ${object} NAME)
  string(APPEND KAL_SAMPLE_NAMES "${name}\n")
endforeach()
file(WRITE ${KAL_SITE_DIR}/objects/index.txt "${KAL_SAMPLE_NAMES}")
