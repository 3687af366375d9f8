# zt_stock_projects(<target> <manifest>): turns the stock project sources listed by <manifest> into
# project files, packs each with zlib into one blob linked into <target> as v::embedded::StockProjects
# (see zt_embed), and writes "ZTStockData.h", which indexes the blob and holds the stock list. The
# stock shader tool, built here, gives every stage its texts for each back end and checks them.
set(ZT_STOCK_PROJECTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/StockProjects.py)
set(ZT_STOCK_SHADERS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/StockShaders.cpp)

function(zt_stock_projects target manifest)
  # Its imported targets are seen only below the folder that finds the package.
  find_package(glslang REQUIRED CONFIG)
  add_executable(zt_stock_shaders ${ZT_STOCK_SHADERS_SOURCE})
  target_link_libraries(zt_stock_shaders PRIVATE v_assets glslang::glslang glslang::SPIRV
    glslang::glslang-default-resource-limits)
  target_compile_options(zt_stock_shaders PRIVATE ${ZT_WARNINGS})

  get_filename_component(_manifest ${manifest} ABSOLUTE)
  get_filename_component(_base ${_manifest} DIRECTORY)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_base}/*.frag ${_base}/*.comp)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(_blob ${_dir}/StockProjects.bin)
  set(_header ${_dir}/ZTStockData.h)
  add_custom_command(
    OUTPUT ${_blob} ${_header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${Python3_EXECUTABLE} ${ZT_STOCK_PROJECTS_SCRIPT} --manifest ${_manifest} --blob ${_blob}
            --header ${_header} --translator $<TARGET_FILE:zt_stock_shaders>
    DEPENDS ${_manifest} ${_sources} ${ZT_STOCK_PROJECTS_SCRIPT} zt_stock_shaders
    COMMENT "Stock projects"
    VERBATIM)
  # Listed as sources so both exist before the target's objects that include or embed them.
  target_sources(${target} PRIVATE ${_blob} ${_header})
  zt_embed(${target} StockProjects ${_blob})
endfunction()
