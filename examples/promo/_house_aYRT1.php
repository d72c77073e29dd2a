com.yrtgames.mars
