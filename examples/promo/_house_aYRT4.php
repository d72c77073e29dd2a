com.yrtgames.halo
