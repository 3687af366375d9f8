# One back end: the common GL sources compiled into the back end's namespace, with its own
# entry-point table (v_GLCommands.inc) and constants (v_GLBackend.h) from its folder.
find_package(glfw3 REQUIRED)
set(ZT_GL_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR})

function(zt_add_gl_backend api)
  file(GLOB common CONFIGURE_DEPENDS ${ZT_GL_COMMON_DIR}/*.cpp)
  file(GLOB own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(v_renderer_${api} STATIC ${common} ${own})
  target_include_directories(v_renderer_${api}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
    PRIVATE ${ZT_GL_COMMON_DIR})
  target_compile_options(v_renderer_${api} PRIVATE ${ZT_WARNINGS})
  target_link_libraries(v_renderer_${api} PUBLIC v glfw)
endfunction()
